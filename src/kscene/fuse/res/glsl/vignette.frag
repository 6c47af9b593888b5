uniform sampler2D texA;
uniform float vig_width;
uniform float vig_intensity;
uniform vec4 vig_color;

void main()
{
    vec2 st = gl_TexCoord[0].st;
    vec4 c = texture2D(texA, st);
    float du = abs((st.s - 0.5) * vig_width), dv = abs((st.t - 0.5) * vig_width);
    float scale = clamp(sqrt(pow(du, 5.0) + pow(dv, 5.0)) * vig_intensity, 0.0, 1.0);
    gl_FragColor = toTarget(vec4(c.rgb * (1.0 - scale) + vig_color.rgb * scale, c.a));
}
