#version 120
uniform vec4 colorIn;
uniform mat3 transMatrix;
uniform sampler2D img;
varying vec3 norm;
void main()
{
    vec3 n = normalize(transMatrix * norm);
    vec4 texel = texture2D(img, n.xy * 0.5 + 0.5);
    gl_FragColor = vec4((colorIn * 0.6 + 0.2).rgb * texel.rgb, colorIn.a);
}
