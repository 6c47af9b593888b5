#version 150 compatibility
layout(triangles) in;
layout(triangle_strip, max_vertices = 3) out;
uniform mat4 projMatrix;
uniform mat4 viewMatrix;
uniform float width;
uniform float height;
out vec3 norm;
noperspective out vec3 dist;
void main()
{
    vec3 q0 = gl_in[0].gl_Position.xyz;
    vec3 q1 = gl_in[1].gl_Position.xyz;
    vec3 q2 = gl_in[2].gl_Position.xyz;
    vec3 n = normalize(cross(q1 - q0, q2 - q0));
    vec4 c[3];
    c[0] = projMatrix * viewMatrix * vec4(q0, 1.0);
    c[1] = projMatrix * viewMatrix * vec4(q1, 1.0);
    c[2] = projMatrix * viewMatrix * vec4(q2, 1.0);
    vec2 scale = vec2(width, height);
    vec2 p0 = scale * c[0].xy / c[0].w;
    vec2 p1 = scale * c[1].xy / c[1].w;
    vec2 p2 = scale * c[2].xy / c[2].w;
    vec2 s0 = p2 - p1;
    vec2 s1 = p2 - p0;
    vec2 s2 = p1 - p0;
    float area = abs(s1.x * s2.y - s1.y * s2.x);
    vec3 d[3];
    d[0] = vec3(area / length(s0), 0.0, 0.0);
    d[1] = vec3(0.0, area / length(s1), 0.0);
    d[2] = vec3(0.0, 0.0, area / length(s2));
    for (int i = 0; i < 3; ++i) {
        norm = n;
        dist = d[i];
        gl_Position = c[i];
        EmitVertex();
    }
    EndPrimitive();
}
